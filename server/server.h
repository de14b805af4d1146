// The server's entry points that the rest of the engine calls. The server
// is built in stages: what stands here is what the core needs of it today.
#pragma once

#include "common/msg.h"
#include "common/net_chan.h"

void SV_Init(void);
void SV_Frame(int msec);
void SV_Shutdown(const char *finalmsg);
void SV_PacketEvent(netadr_t from, msg_t *message);
int SV_GameCommand(void);
