/* version.h -- the release's version: the one place it is written; the
 * release tool puts it into the archive's comment, FILE_ID.DIZ and ELDERON.DOC. */
#ifndef RELEASE_VERSION_H
#define RELEASE_VERSION_H

#define ELDERON_VERSION "1.0"

#endif
