#!/bin/sh
# lordnode-dosemu.sh LINE NODE: LORD for one call of a BBS, under dosemu2
# (ELDERON_DOSEMU, else dosemu on PATH).  LINE is port:N (the BBS's TCP port
# on 127.0.0.1) or stdio (the BBS's pty as standard input and output);
# LORD_DIR, DROP_DIR and LORD_CMD say the rest (ELDERON.DOC, section 14).
exec python3 "$(dirname "$0")/lordnode.py" dosemu "$@"
