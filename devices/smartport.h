// SmartPort and ProDOS block traps, slot-7 firmware page.
#pragma once
#include <cstdint>

extern uint8_t smpt_firmware_page[256];

int smpt_init();
void smpt_reset();
void smpt_shutdown();
void smpt_frame();
int smpt_mount(int unit, const char* path);
void smpt_prodos_call();
void smpt_dispatch();
