"""smbfiles.py -- files put on an SMB share through libsmbclient, as the sim
machine reaches one: smb://HOST[:PORT]/SHARE[/PATH], the credentials of
PC_SMB_AUTH (smbclient's authentication file) or else a guest's, SMB2 or 3.

    share = smbfiles.Share("smb://127.0.0.1:4450/lord/LORD")   # OSError: why not
    share.exists("3RDPARTY.DAT"); share.makedir("NODE1")
    share.write("NODE1/DOOR.SYS", b"...")
"""
import ctypes
import ctypes.util
import os

TIMEOUT_MS = 5000
# void auth(SMBCCTX *, server, share, workgroup, len, user, len, password, len)
AUTH = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_void_p,
                        ctypes.c_int, ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p, ctypes.c_int)
O_WRONLY, O_CREAT, O_TRUNC = os.O_WRONLY, os.O_CREAT, os.O_TRUNC


def is_url(text):
    return text.lower().startswith("smb://")


def read_auth(path):
    """{"username": ..., "password": ..., "domain": ...} from an authentication file."""
    out = {}
    with open(path) as f:
        for line in f:
            key, eq, value = line.partition("=")
            if eq and key.strip() in ("username", "password", "domain"):
                out[key.strip()] = value.strip()
    return out


def library():
    name = ctypes.util.find_library("smbclient") or "libsmbclient.so.0"
    try:
        lib = ctypes.CDLL(name, use_errno=True)
    except OSError:
        raise OSError(0, "no libsmbclient here (Debian's libsmbclient)")
    lib.smbc_new_context.restype = ctypes.c_void_p
    lib.smbc_set_context.restype = ctypes.c_void_p
    lib.smbc_set_context.argtypes = [ctypes.c_void_p]
    lib.smbc_init_context.restype = ctypes.c_void_p
    lib.smbc_init_context.argtypes = [ctypes.c_void_p]
    for f in ("smbc_setOptionUseKerberos", "smbc_setOptionFallbackAfterKerberos",
              "smbc_setOptionNoAutoAnonymousLogin", "smbc_setTimeout"):
        getattr(lib, f).argtypes = [ctypes.c_void_p, ctypes.c_int]
    lib.smbc_setFunctionAuthDataWithContext.argtypes = [ctypes.c_void_p, AUTH]
    lib.smbc_setOptionProtocols.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p]
    lib.smbc_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_uint]
    lib.smbc_write.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_size_t]
    lib.smbc_write.restype = ctypes.c_ssize_t
    lib.smbc_mkdir.argtypes = [ctypes.c_char_p, ctypes.c_uint]
    lib.smbc_stat.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
    lib.smbc_opendir.argtypes = [ctypes.c_char_p]
    return lib


def _put(buf, size, text):
    data = text.encode()[:max(size - 1, 0)] + b"\0"
    ctypes.memmove(buf, data, len(data))


class Share:
    def __init__(self, url, auth_file=None):
        self.url = url.rstrip("/")
        cred = read_auth(auth_file) if auth_file else {}
        self.lib = lib = library()

        def auth(_ctx, _server, _share, wg, wglen, un, unlen, pw, pwlen):
            _put(wg, wglen, cred.get("domain") or "WORKGROUP")
            _put(un, unlen, cred.get("username") or "guest")
            _put(pw, pwlen, cred.get("password", ""))
        self._auth = AUTH(auth)         # kept: libsmbclient calls it later
        ctx = lib.smbc_new_context()
        if not ctx:
            raise OSError(ctypes.get_errno(), "no SMB client")
        lib.smbc_setOptionUseKerberos(ctx, 0)
        lib.smbc_setOptionFallbackAfterKerberos(ctx, 1)
        lib.smbc_setOptionNoAutoAnonymousLogin(ctx, int(bool(cred.get("username"))))
        lib.smbc_setTimeout(ctx, TIMEOUT_MS)
        lib.smbc_setFunctionAuthDataWithContext(ctx, self._auth)
        if not lib.smbc_init_context(ctx):
            raise OSError(ctypes.get_errno(), "no SMB client")
        lib.smbc_setOptionProtocols(ctx, b"SMB2_02", b"SMB3")
        lib.smbc_set_context(ctx)
        dh = lib.smbc_opendir(self.url.encode())
        if dh < 0:
            self._fail("the share or its folder cannot be used")
        lib.smbc_closedir(dh)

    def _fail(self, what):
        err = ctypes.get_errno()
        raise OSError(err, "%s: %s" % (what, os.strerror(err)))

    def path(self, name):
        return ("%s/%s" % (self.url, name.replace("\\", "/"))).encode()

    def exists(self, name):
        st = ctypes.create_string_buffer(512)       # a struct stat, and room to spare
        return self.lib.smbc_stat(self.path(name), st) == 0

    def makedir(self, name):
        if self.lib.smbc_mkdir(self.path(name), 0o755) < 0 and not self.exists(name):
            self._fail("%s cannot be made" % name)

    def write(self, name, data):
        """The whole file, made or emptied first."""
        fd = self.lib.smbc_open(self.path(name), O_WRONLY | O_CREAT | O_TRUNC, 0o644)
        if fd < 0:
            self._fail("%s cannot be written" % name)
        try:
            done = 0
            while done < len(data):
                n = self.lib.smbc_write(fd, data[done:], len(data) - done)
                if n <= 0:
                    self._fail("%s cannot be written" % name)
                done += n
        finally:
            self.lib.smbc_close(fd)
