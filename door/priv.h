/* priv.h -- DOOR_PRIV, the mark of what the door's parts offer each other. */
#ifndef DOOR_PRIV_H
#define DOOR_PRIV_H

/* A declaration so marked is for door/caller, door/comm, door/console and
 * door/sysop (and the tests that look inside them); the module and a host
 * see the door through door.h alone.  The mark adds nothing to the code:
 * tests/rules/test_includes.py holds every declaration of a part's header
 * to it, and the include rule keeps the parts' headers out of the module. */
#define DOOR_PRIV

#endif
