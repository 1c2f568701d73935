/* QKDial - lists, dials and hangs up dial-up connections.
 *
 * Four plain C-linkage exports. Texts are 8-bit and zero-terminated and
 * belong to the caller; the library copies what it keeps. The owner window
 * is an opaque handle of the caller's main window (may be null).
 */
#ifndef QKDIAL_H
#define QKDIAL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The phone-book entries joined by ","; "-1" when the text does not fit. */
void GetDialupList(char* buffer, int size);
/* The active connections joined by ","; empty when none is up. */
void GetConnectionList(char* buffer, int size);
/* Dials the entry with the dialing window shown over `owner`; the
 * connection handle, or 0 when no connection was made. */
uint32_t Dial(void* owner, const char* entryName, const char* userName, const char* password,
              const char* domain);
/* Hangs up the connection, then waits 3000 milliseconds. */
void Hangup(uint32_t connection, const char* entryName);

#ifdef __cplusplus
}
#endif

#endif
