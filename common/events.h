// System events: every input of the engine, time-stamped, queued by the
// platform layer, optionally recorded to or replayed from a journal, and
// dispatched once per pass of the event loop.
#pragma once

#include "common/q_shared.h"
#include "common/net_chan.h"

// Fixed underlying type: a type read back from a journal may be any number,
// and the loop must be able to hold it to reject it.
typedef enum : int {
	SE_NONE,           // no input; only the time is valid
	SE_KEY,            // value: key number, value2: 1 down / 0 up
	SE_CHAR,           // value: the character
	SE_MOUSE,          // value, value2: relative motion
	SE_JOYSTICK_AXIS,  // value: axis, value2: position
	SE_CONSOLE,        // data: a terminated text line, length counts the terminator
	SE_PACKET          // data: the sender's netadr_t (20 bytes), then the datagram
} sysEventType_t;

typedef struct {
	int time;          // milliseconds when queued
	sysEventType_t type;
	int value;
	int value2;
	int dataLength;    // bytes at data, 0 when none
	void *data;        // a zone block owned by the event, freed after dispatch
} sysEvent_t;

// Bytes of one event record in "journal.dat" (the data follows it).
#define JOURNAL_RECORD_SIZE 24
// Rings of the system queue and of pushed-back events.
#define MAX_QUED_EVENTS 64
#define MAX_PUSHED_EVENTS 64

// The "journal" cvar (0 off, 1 record, 2 replay; null before
// Com_InitJournaling) and the journal files, open while recording or
// replaying. The file system reads and writes "journaldata.dat" itself.
struct cvar_s;
extern struct cvar_s *com_journal;
extern fileHandle_t com_journalFile;
extern fileHandle_t com_journalDataFile;

void Sys_QueEvent(int time, sysEventType_t type, int value, int value2, int dataLength, void *data);
sysEvent_t Sys_GetEvent(void);

void Com_InitJournaling(void);
// Closes both journal files (Com_Shutdown's part of the journal).
void Com_ShutdownJournaling(void);
sysEvent_t Com_GetRealEvent(void);
void Com_PushEvent(sysEvent_t *event);
sysEvent_t Com_GetEvent(void);
int Com_EventLoop(void);
void Com_RunAndTimeServerPacket(netadr_t *from, msg_t *message);

// The client's side of the dispatch (client/).
void CL_KeyEvent(int key, int down, int time);
void CL_CharEvent(int character);
void CL_MouseEvent(int dx, int dy, int time);
void CL_JoystickEvent(int axis, int value, int time);
void CL_PacketEvent(netadr_t from, msg_t *message);

// Test seam: the platform poll and the client and server entry points the
// loop calls (Sys_SendKeyEvents, IN_Frame, Sys_ConsoleInput, Sys_GetPacket,
// CL_KeyEvent, CL_CharEvent, CL_MouseEvent, CL_JoystickEvent, CL_PacketEvent,
// SV_PacketEvent). Null entries, or a null table, use the real ones.
typedef struct {
	void (*SendKeyEvents)(void);
	void (*InFrame)(void);
	char *(*ConsoleInput)(void);
	int (*GetPacket)(netadr_t *from, msg_t *message);
	void (*KeyEvent)(int key, int down, int time);
	void (*CharEvent)(int character);
	void (*MouseEvent)(int dx, int dy, int time);
	void (*JoystickEvent)(int axis, int value, int time);
	void (*ClientPacketEvent)(netadr_t from, msg_t *message);
	void (*ServerPacketEvent)(netadr_t from, msg_t *message);
} eventServices_t;
void Com_SetEventServices(const eventServices_t *services);
