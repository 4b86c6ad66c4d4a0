/* ctype.h -- character case and digits of the dos build (ASCII). */
#ifndef DOS_CTYPE_H
#define DOS_CTYPE_H
#ifdef __cplusplus
extern "C" {
#endif
int toupper(int c);
int isdigit(int c);
#ifdef __cplusplus
}
#endif
#endif
