#include "common/events.h"

#include <climits>

#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "common/files.h"
#include "common/memory.h"
#include "renderer/sdl_input.h"
#include "server/server.h"
#include "unix/unix_net.h"
#include "unix/unix_shared.h"

// Largest data a journal record may carry. The engine's own producers stay
// far below (a datagram of at most MAX_MSGLEN plus its sender, a 256-byte
// terminal line); anything bigger is a broken file, not a reason to allocate.
static constexpr int JOURNAL_MAX_DATA = 0x100000;
static constexpr int PACKET_BUFFER_SIZE = 0xC000;
static constexpr int NETADR_BYTES = 20;

static sysEvent_t eventQue[MAX_QUED_EVENTS];
static int eventHead;
static int eventTail;
static byte sys_packetReceived[PACKET_BUFFER_SIZE];

static sysEvent_t com_pushedEvents[MAX_PUSHED_EVENTS];
static int com_pushedEventsHead;
static int com_pushedEventsTail;
static bool com_pushedOverflowWarned;

cvar_t *com_journal;
fileHandle_t com_journalFile;
fileHandle_t com_journalDataFile;
// The mode fixed at start-up; the cvar is only forced back to 0 on failure.
static int com_journalMode;

// ---- Services ---------------------------------------------------------------

static constexpr eventServices_t ev_realServices = {
	Sys_SendKeyEvents, IN_Frame, Sys_ConsoleInput, Sys_GetPacket,
	CL_KeyEvent, CL_CharEvent, CL_MouseEvent, CL_JoystickEvent,
	CL_PacketEvent, SV_PacketEvent,
};
static eventServices_t ev = ev_realServices;

void Com_SetEventServices(const eventServices_t *services)
{
	ev = ev_realServices;
	if (!services) {
		return;
	}
#define EV_TAKE(field) if (services->field) ev.field = services->field
	EV_TAKE(SendKeyEvents);
	EV_TAKE(InFrame);
	EV_TAKE(ConsoleInput);
	EV_TAKE(GetPacket);
	EV_TAKE(KeyEvent);
	EV_TAKE(CharEvent);
	EV_TAKE(MouseEvent);
	EV_TAKE(JoystickEvent);
	EV_TAKE(ClientPacketEvent);
	EV_TAKE(ServerPacketEvent);
#undef EV_TAKE
}

// ---- Addresses inside event data --------------------------------------------
// The sender travels in the data (and so in the journal) as 20 bytes:
// type little-endian, then the address bytes and port as they are stored.

static void Event_WriteAdr(byte *out, const netadr_t *adr)
{
	const uint32_t type = (uint32_t)adr->type;
	out[0] = (byte)type;
	out[1] = (byte)(type >> 8);
	out[2] = (byte)(type >> 16);
	out[3] = (byte)(type >> 24);
	memcpy(out + 4, adr->ip, 4);
	memcpy(out + 8, adr->ipx, 10);
	memcpy(out + 18, &adr->port, 2);
}

static void Event_ReadAdr(netadr_t *adr, const byte *in)
{
	adr->type = (int32_t)((uint32_t)in[0] | (uint32_t)in[1] << 8 | (uint32_t)in[2] << 16 | (uint32_t)in[3] << 24);
	memcpy(adr->ip, in + 4, 4);
	memcpy(adr->ipx, in + 8, 10);
	memcpy(&adr->port, in + 18, 2);
}

// ---- System queue -------------------------------------------------------------

void Sys_QueEvent(int time, sysEventType_t type, int value, int value2, int dataLength, void *data)
{
	// A full ring must not overwrite an event that still owns its data.
	if (eventHead - eventTail >= MAX_QUED_EVENTS) {
		sysEvent_t *oldest = &eventQue[eventTail & (MAX_QUED_EVENTS - 1)];
		Com_DPrintf("Sys_QueEvent: overflow\n");
		if (oldest->data) {
			Z_Free(oldest->data);
		}
		eventTail++;
	}

	sysEvent_t *ev_slot = &eventQue[eventHead & (MAX_QUED_EVENTS - 1)];
	eventHead++;

	if (time == 0) {
		time = Sys_Milliseconds();
	}
	ev_slot->time = time;
	ev_slot->type = type;
	ev_slot->value = value;
	ev_slot->value2 = value2;
	// A length without data would send the journal writer to a null pointer.
	ev_slot->dataLength = data ? dataLength : 0;
	ev_slot->data = data;
}

static sysEvent_t Sys_TakeQueuedEvent(void)
{
	sysEvent_t *slot = &eventQue[eventTail & (MAX_QUED_EVENTS - 1)];
	eventTail++;
	sysEvent_t out = *slot;
	slot->data = nullptr;  // ownership went to the caller
	slot->dataLength = 0;
	return out;
}

sysEvent_t Sys_GetEvent(void)
{
	if (eventHead > eventTail) {
		return Sys_TakeQueuedEvent();
	}

	ev.SendKeyEvents();

	const char *line = ev.ConsoleInput();
	if (line) {
		const int len = (int)strlen(line) + 1;
		char *copy = (char *)Z_Malloc(len);
		memcpy(copy, line, (size_t)len);
		Sys_QueEvent(0, SE_CONSOLE, 0, 0, len, copy);
	}

	ev.InFrame();

	netadr_t adr;
	msg_t netmsg;
	memset(&adr, 0, sizeof(adr));
	memset(&netmsg, 0, sizeof(netmsg));
	netmsg.data = sys_packetReceived;
	netmsg.maxsize = (int)sizeof(sys_packetReceived);
	if (ev.GetPacket(&adr, &netmsg)) {
		int payload = netmsg.length;
		if (payload < 0 || payload > netmsg.maxsize) {
			payload = 0;  // never trust a length beyond the buffer it describes
		}
		const int len = NETADR_BYTES + payload;
		byte *buf = (byte *)Z_Malloc(len);
		Event_WriteAdr(buf, &adr);
		memcpy(buf + NETADR_BYTES, netmsg.data, (size_t)payload);
		Sys_QueEvent(0, SE_PACKET, 0, 0, len, buf);
	}

	if (eventHead > eventTail) {
		return Sys_TakeQueuedEvent();
	}

	sysEvent_t empty;
	memset(&empty, 0, sizeof(empty));
	empty.time = Sys_Milliseconds();
	return empty;
}

// ---- Journal file access ----------------------------------------------------
// The journal's only contact with the file system.

static fileHandle_t Journal_OpenWrite(const char *name)
{
	return FS_FOpenFileWrite(name);
}

static fileHandle_t Journal_OpenRead(const char *name)
{
	fileHandle_t f = 0;
	FS_FOpenFileRead(name, &f, qtrue, qtrue);
	return f;
}

static int Journal_Write(const void *buffer, int len, fileHandle_t f)
{
	return FS_Write(buffer, len, f);
}

static int Journal_Read(void *buffer, int len, fileHandle_t f)
{
	return FS_Read(buffer, len, f);
}

static void Journal_Close(fileHandle_t f)
{
	if (f) {
		FS_FCloseFile(f);
	}
}

// ---- Journal records --------------------------------------------------------

static void Journal_PutInt(byte *out, int value)
{
	const uint32_t v = (uint32_t)value;
	out[0] = (byte)v;
	out[1] = (byte)(v >> 8);
	out[2] = (byte)(v >> 16);
	out[3] = (byte)(v >> 24);
}

static int Journal_GetInt(const byte *in)
{
	return (int)((uint32_t)in[0] | (uint32_t)in[1] << 8 | (uint32_t)in[2] << 16 | (uint32_t)in[3] << 24);
}

static void Journal_WriteEvent(const sysEvent_t *event)
{
	byte record[JOURNAL_RECORD_SIZE];
	Journal_PutInt(record + 0, event->time);
	Journal_PutInt(record + 4, event->type);
	Journal_PutInt(record + 8, event->value);
	Journal_PutInt(record + 12, event->value2);
	Journal_PutInt(record + 16, event->dataLength);
	Journal_PutInt(record + 20, 0);  // the data pointer has no meaning on disk

	if (Journal_Write(record, JOURNAL_RECORD_SIZE, com_journalFile) != JOURNAL_RECORD_SIZE) {
		Com_Error(ERR_FATAL, "Error writing to journal file");
	}
	if (event->dataLength > 0) {
		if (Journal_Write(event->data, event->dataLength, com_journalFile) != event->dataLength) {
			Com_Error(ERR_FATAL, "Error writing to journal file");
		}
	}
}

static sysEvent_t Journal_ReadEvent(void)
{
	byte record[JOURNAL_RECORD_SIZE];
	if (Journal_Read(record, JOURNAL_RECORD_SIZE, com_journalFile) != JOURNAL_RECORD_SIZE) {
		Com_Error(ERR_FATAL, "Error reading from journal file");
	}

	sysEvent_t event;
	event.time = Journal_GetInt(record + 0);
	event.type = (sysEventType_t)Journal_GetInt(record + 4);
	event.value = Journal_GetInt(record + 8);
	event.value2 = Journal_GetInt(record + 12);
	event.dataLength = Journal_GetInt(record + 16);
	event.data = nullptr;

	// A length no producer writes, or a packet too short to hold its sender,
	// can only come from a damaged file.
	if (event.dataLength < 0 || event.dataLength > JOURNAL_MAX_DATA
	    || (event.type == SE_PACKET && event.dataLength < NETADR_BYTES)) {
		Com_Error(ERR_FATAL, "Error reading from journal file");
	}
	if (event.dataLength) {
		// One spare zero byte keeps a recorded text terminated whatever the file says.
		event.data = Z_Malloc(event.dataLength + 1);
		if (Journal_Read(event.data, event.dataLength, com_journalFile) != event.dataLength) {
			Com_Error(ERR_FATAL, "Error reading from journal file");
		}
	}
	return event;
}

void Com_InitJournaling(void)
{
	Com_StartupVariable("journal");
	com_journal = Cvar_Get("journal", "0", CVAR_INIT);
	com_journalMode = com_journal->integer;
	if (!com_journalMode) {
		return;
	}

	if (com_journalMode == 1) {
		Com_Printf("Journaling events\n");
		com_journalFile = Journal_OpenWrite("journal.dat");
		com_journalDataFile = Journal_OpenWrite("journaldata.dat");
	} else if (com_journalMode == 2) {
		Com_Printf("Replaying journaled events\n");
		com_journalFile = Journal_OpenRead("journal.dat");
		com_journalDataFile = Journal_OpenRead("journaldata.dat");
	}

	if (!com_journalFile || !com_journalDataFile) {
		Cvar_Set("journal", "0");
		Journal_Close(com_journalFile);
		Journal_Close(com_journalDataFile);
		com_journalFile = 0;
		com_journalDataFile = 0;
		com_journalMode = 0;
		Com_Printf("Couldn't open journal files\n");
	}
}

void Com_ShutdownJournaling(void)
{
	if (com_journalFile) {
		Journal_Close(com_journalFile);
		com_journalFile = 0;
	}
	if (com_journalDataFile) {
		Journal_Close(com_journalDataFile);
		com_journalDataFile = 0;
	}
	com_journalMode = 0;
}

// ---- Event source -----------------------------------------------------------

sysEvent_t Com_GetRealEvent(void)
{
	if (com_journalMode == 2) {
		// Replay feeds the recorded inputs and clock; the platform is not polled.
		return Journal_ReadEvent();
	}

	sysEvent_t event = Sys_GetEvent();
	if (com_journalMode == 1) {
		Journal_WriteEvent(&event);
	}
	return event;
}

void Com_PushEvent(sysEvent_t *event)
{
	if (com_pushedEventsHead - com_pushedEventsTail >= MAX_PUSHED_EVENTS) {
		if (!com_pushedOverflowWarned) {
			Com_Printf("WARNING: Com_PushEvent overflow\n");
			com_pushedOverflowWarned = true;
		}
		sysEvent_t *oldest = &com_pushedEvents[com_pushedEventsTail & (MAX_PUSHED_EVENTS - 1)];
		if (oldest->data) {
			Z_Free(oldest->data);
			oldest->data = nullptr;
		}
		com_pushedEventsTail++;
	} else {
		com_pushedOverflowWarned = false;
	}

	com_pushedEvents[com_pushedEventsHead & (MAX_PUSHED_EVENTS - 1)] = *event;
	com_pushedEventsHead++;
}

sysEvent_t Com_GetEvent(void)
{
	if (com_pushedEventsHead > com_pushedEventsTail) {
		sysEvent_t *slot = &com_pushedEvents[com_pushedEventsTail & (MAX_PUSHED_EVENTS - 1)];
		com_pushedEventsTail++;
		sysEvent_t out = *slot;
		slot->data = nullptr;
		return out;
	}
	return Com_GetRealEvent();
}

// ---- Dispatch ---------------------------------------------------------------

// Every packet asks these cvars; the pointers the common start-up holds
// spare a walk of the cvar list by name. Before that start-up (a test
// driving the event loop alone) the name is looked up.
static int Com_PacketCvarInteger(const cvar_t *held, const char *name)
{
	return held ? held->integer : Cvar_VariableIntegerValue(name);
}

void Com_RunAndTimeServerPacket(netadr_t *from, msg_t *message)
{
	const int speeds = Com_PacketCvarInteger(com_speeds, "com_speeds");
	int t1 = 0;
	if (speeds) {
		t1 = Sys_Milliseconds();
	}
	ev.ServerPacketEvent(*from, message);
	if (speeds == 3) {
		Com_Printf("SV_PacketEvent time: %i\n", Sys_Milliseconds() - t1);
	}
}

static void Com_DeliverLoopback(msg_t *buf)
{
	netadr_t from;
	memset(&from, 0, sizeof(from));
	while (NET_GetLoopPacket(NS_CLIENT, &from, buf)) {
		ev.ClientPacketEvent(from, buf);
	}
	while (NET_GetLoopPacket(NS_SERVER, &from, buf)) {
		// Packets for a server that is not running are consumed and dropped.
		if (Com_PacketCvarInteger(com_sv_running, "sv_running")) {
			Com_RunAndTimeServerPacket(&from, buf);
		}
	}
}

static int com_dropsimSeed;

static void Com_DispatchPacket(const sysEvent_t *event, msg_t *buf)
{
	const float dropsim = com_dropsim ? com_dropsim->value : Cvar_VariableValue("com_dropsim");
	if (dropsim > 0 && Q_random(&com_dropsimSeed) < dropsim) {
		return;
	}
	if (!event->data || event->dataLength < NETADR_BYTES) {
		Com_DPrintf("Com_EventLoop: packet without sender\n");
		return;
	}

	netadr_t from;
	Event_ReadAdr(&from, (const byte *)event->data);
	const int payload = event->dataLength - NETADR_BYTES;
	if (payload > buf->maxsize) {
		Com_Printf("Com_EventLoop: oversize packet\n");
		return;
	}
	memcpy(buf->data, (const byte *)event->data + NETADR_BYTES, (size_t)payload);
	buf->length = payload;
	buf->readpos = 0;
	buf->bitpos = 0;
	buf->overflowed = 0;

	if (Com_PacketCvarInteger(com_sv_running, "sv_running")) {
		Com_RunAndTimeServerPacket(&from, buf);
	} else {
		ev.ClientPacketEvent(from, buf);
	}
}

static void Com_DispatchEvent(const sysEvent_t *event, msg_t *buf)
{
	switch (event->type) {
	case SE_KEY:
		ev.KeyEvent(event->value, event->value2, event->time);
		break;
	case SE_CHAR:
		ev.CharEvent(event->value);
		break;
	case SE_MOUSE:
		ev.MouseEvent(event->value, event->value2, event->time);
		break;
	case SE_JOYSTICK_AXIS:
		ev.JoystickEvent(event->value, event->value2, event->time);
		break;
	case SE_CONSOLE:
		if (event->data) {
			Cbuf_AddText((const char *)event->data);
			Cbuf_AddText("\n");
		}
		break;
	case SE_PACKET:
		Com_DispatchPacket(event, buf);
		break;
	default:
		Com_Error(ERR_FATAL, "Com_EventLoop: bad event type %i", event->type);
	}
}

int Com_EventLoop(void)
{
	byte bufData[PACKET_BUFFER_SIZE];
	msg_t buf;
	memset(&buf, 0, sizeof(buf));
	buf.data = bufData;
	buf.maxsize = (int)sizeof(bufData);

	for (;;) {
		sysEvent_t event = Com_GetEvent();

		if (event.type == SE_NONE) {
			if (event.data) {
				Z_Free(event.data);  // only a damaged journal gives an empty event data
			}
			Com_DeliverLoopback(&buf);
			return event.time;
		}

		// A drop error unwinds to the frame loop; the event's data must not leak.
		try {
			Com_DispatchEvent(&event, &buf);
		} catch (const comError_t &) {
			if (event.data) {
				Z_Free(event.data);
			}
			throw;
		}
		if (event.data) {
			Z_Free(event.data);
		}
	}
}
