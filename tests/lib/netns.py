"""netns.py -- machines on a network of their own for the tests: network
namespaces, one for a file server and one per node, each node joined to
the server by a veth pair on a /24 of 10.x.y.0 that only these namespaces
use; a node's link can be cut (its end set down) and mended.

    import netns
    net = netns.Network(2)                  # a server and nodes 0 and 1
    net.server_address(0)                   # the server's address on node 0's link
    net.popen(0, [...]); net.run_on_server([...])
    net.cut(0); net.mend(0); net.close()

available() says whether namespaces can be made here (root and ip), and why not.
"""
import os
import random
import shutil
import subprocess

IP = shutil.which("ip") or "/usr/sbin/ip"


def available():
    if os.geteuid() != 0:
        return False, "network namespaces need root"
    if not os.path.exists(IP):
        return False, "no ip (iproute2)"
    probe = "eldprobe%d" % os.getpid()
    if subprocess.run([IP, "netns", "add", probe], stderr=subprocess.DEVNULL).returncode != 0:
        return False, "network namespaces cannot be made here"
    subprocess.run([IP, "netns", "del", probe])
    return True, IP


def skip_unless_available(case):
    import unittest
    ok, why = available()
    return case if ok else unittest.skip(why)(case)


def _ip(*args):
    subprocess.run([IP] + list(args), check=True)


class Network:
    def __init__(self, nodes):
        tag = "eld%d%04d" % (os.getpid() % 100000, random.randrange(10000))
        self.net = random.randrange(16, 250)     # 10.net.(node + 1).0/24
        self.server = tag + "s"
        self.nodes = [tag + "n%d" % i for i in range(nodes)]
        _ip("netns", "add", self.server)
        _ip("-n", self.server, "link", "set", "lo", "up")
        for i, ns in enumerate(self.nodes):
            _ip("netns", "add", ns)
            _ip("-n", ns, "link", "set", "lo", "up")
            here, there = "v%d" % i, "s%d" % i
            _ip("-n", ns, "link", "add", here, "type", "veth", "peer", "name", there, "netns", self.server)
            _ip("-n", ns, "addr", "add", self.node_address(i) + "/24", "dev", here)
            _ip("-n", self.server, "addr", "add", self.server_address(i) + "/24", "dev", there)
            _ip("-n", ns, "link", "set", here, "up")
            _ip("-n", self.server, "link", "set", there, "up")

    def server_address(self, node):
        return "10.%d.%d.1" % (self.net, node + 1)

    def node_address(self, node):
        return "10.%d.%d.2" % (self.net, node + 1)

    def prefix(self, ns):
        return [IP, "netns", "exec", ns]

    def popen(self, node, argv, **kw):
        return subprocess.Popen(self.prefix(self.nodes[node]) + list(argv), **kw)

    def cut(self, node):
        _ip("-n", self.nodes[node], "link", "set", "v%d" % node, "down")

    def mend(self, node):
        _ip("-n", self.nodes[node], "link", "set", "v%d" % node, "up")

    def close(self):
        for ns in self.nodes + [self.server]:
            subprocess.run([IP, "netns", "del", ns], stderr=subprocess.DEVNULL)
