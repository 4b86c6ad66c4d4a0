"""smbserver.py -- a private Samba file server for the tests: smbd on the
loopback address, all its state (configuration, locks, passwords, logs) in
one temporary folder, and one share.

    import smbserver
    srv = smbserver.start(share_dir)            # listening when it returns
    srv.url("LORD")                             # smb://127.0.0.1:PORT/lord/LORD
    srv.auth_file()                             # a PC_SMB_AUTH file for the share's user
    srv.restart(); srv.stop()

start(share, min_protocol="SMB2_02", max_protocol=None, address="127.0.0.1",
      keepalive=True, netns=None): an SMB1-only server is max_protocol="NT1"
with min_protocol="NT1"; keepalive gives the socket options that bound how
long the server holds the files of a client whose link was cut; netns runs
smbd in that network namespace, listening on the addresses (space
apart) given in address.
available() says whether smbd is installed, and why not.

Run as a script it serves a folder until interrupted, for a try by hand:
    python3 tests/lib/smbserver.py FOLDER
"""
import os
import pathlib
import shutil
import socket
import subprocess
import sys
import tempfile
import time

import ports

SMBD = "/usr/sbin/smbd"
SMBPASSWD = "/usr/bin/smbpasswd"
SHARE = "lord"
USER, PASSWORD = "root", "elderon-test"
KEEPALIVE = ("SO_KEEPALIVE TCP_KEEPIDLE=10 TCP_KEEPINTVL=5 TCP_KEEPCNT=3 "
             "TCP_USER_TIMEOUT=10000")


def available():
    if os.path.exists(SMBD) and os.path.exists(SMBPASSWD):
        return True, SMBD
    return False, "no smbd (Debian's samba; sh tools/deps.sh --tests installs it)"


def skip_unless_available(test_case_class):
    import unittest
    ok, why = available()
    return test_case_class if ok else unittest.skip(why)(test_case_class)


class Server:
    def __init__(self, share, min_protocol="SMB2_02", max_protocol=None, address="127.0.0.1",
                 keepalive=True, port=None, netns=None):
        self.share = pathlib.Path(share)
        self.address = address.split()[0]
        self.netns = netns
        self.port = port or ports.reserve()
        self.top = pathlib.Path(tempfile.mkdtemp(prefix="smbd-"))
        for d in ("lock", "state", "cache", "pid", "private", "log", "ncalrpc"):
            (self.top / d).mkdir()
        lines = [
            "[global]",
            "server role = standalone server",
            "smb ports = %d" % self.port,
            "interfaces = %s" % address,
            "bind interfaces only = yes",
            "disable netbios = yes",
            "server min protocol = %s" % min_protocol,
            "lock directory = %s" % (self.top / "lock"),
            "state directory = %s" % (self.top / "state"),
            "cache directory = %s" % (self.top / "cache"),
            "pid directory = %s" % (self.top / "pid"),
            "private dir = %s" % (self.top / "private"),
            "ncalrpc dir = %s" % (self.top / "ncalrpc"),
            "log file = %s" % (self.top / "log" / "smbd.log"),
            "passdb backend = tdbsam:%s" % (self.top / "private" / "passdb.tdb"),
            "map to guest = Bad User",
            "guest account = nobody",
            "load printers = no",
            "printcap name = /dev/null",
            "disable spoolss = yes",
            "rpc_server:spoolss = disabled",
            "kernel oplocks = no",
        ]
        if max_protocol:
            lines.append("server max protocol = %s" % max_protocol)
        if keepalive:
            lines.append("socket options = %s" % KEEPALIVE)
        lines += [
            "[%s]" % SHARE,
            "path = %s" % self.share,
            "read only = no",
            "guest ok = yes",
            "force user = root",
            "create mask = 0644",
        ]
        self.conf = self.top / "smb.conf"
        self.conf.write_text("\n".join(lines) + "\n")
        subprocess.run([SMBPASSWD, "-c", str(self.conf), "-a", "-s", USER],
                       input=("%s\n%s\n" % (PASSWORD, PASSWORD)).encode(),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        self.proc = None
        self.start()

    def start(self):
        # its own session: smbd signals its process group as it shuts down
        inside = ["ip", "netns", "exec", self.netns] if self.netns else []
        self.proc = subprocess.Popen(
            inside + [SMBD, "--foreground", "--no-process-group", "-s", str(self.conf)],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        self._watch()
        end = time.monotonic() + 10
        while time.monotonic() < end:
            if self._listening(inside):
                return
            if self.proc.poll() is not None:
                break
            time.sleep(0.01)
        raise RuntimeError("smbd did not listen; log:\n" + self.log())

    def _watch(self):
        # smbd has a session of its own, so a test killed outright would leave it
        # listening: a watcher holds the read end of a pipe only this process
        # writes, and ends smbd's whole group when that pipe closes.
        self.watcher = subprocess.Popen(
            ["sh", "-c", "read _ ; kill -9 -%d 2>/dev/null" % self.proc.pid],
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)

    def _unwatch(self):
        if getattr(self, "watcher", None):
            self.watcher.stdin.close()
            self.watcher.wait()
            self.watcher = None

    def _listening(self, inside):
        if inside:
            ss = subprocess.run(inside + ["ss", "-Hltn", "sport = :%d" % self.port],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            return bool(ss.stdout.strip())
        try:
            socket.create_connection((self.address, self.port), 0.2).close()
            return True
        except OSError:
            return False

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self._unwatch()

    def kill(self):
        """Ends smbd and its children at once, as a crash would."""
        if self.proc and self.proc.poll() is None:
            os.killpg(self.proc.pid, 9)
            self.proc.wait()
        self._unwatch()

    def restart(self):
        self.kill()
        self.start()

    def close(self):
        self.stop()
        shutil.rmtree(str(self.top), True)
        ports.release(self.port)

    def log(self):
        p = self.top / "log" / "smbd.log"
        return p.read_text(errors="replace")[-4000:] if p.exists() else ""

    def url(self, path="", address=None):
        return "smb://%s:%d/%s%s" % (address or self.address, self.port, SHARE, ("/" + path) if path else "")

    def auth_file(self, password=PASSWORD, user=USER):
        p = self.top / ("auth-%s%s" % (user, "" if password == PASSWORD else "-other"))
        p.write_text("username = %s\npassword = %s\ndomain = WORKGROUP\n" % (user, password))
        p.chmod(0o600)
        return str(p)


def start(share, **options):
    return Server(share, **options)


if __name__ == "__main__":
    srv = start(sys.argv[1])
    print("serving %s at %s (PC_SMB_AUTH=%s)" % (sys.argv[1], srv.url(), srv.auth_file()))
    try:
        srv.proc.wait()
    except KeyboardInterrupt:
        pass
    finally:
        srv.close()
