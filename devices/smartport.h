// SmartPort and ProDOS block traps, slot-7 firmware page: up to fourteen
// ProDOS-order images served as the units of one SmartPort device.
#pragma once
#include <cstdint>

struct disk_image;

// The page mapped at $C700-$C7FF: boot routine, ProDOS and SmartPort entries.
extern uint8_t smpt_firmware_page[256];
// The image of each unit, null when empty. Element i is SmartPort unit i + 1
// and the core's "-smpt" number i. Writer: smpt_mount, smpt_init, smpt_shutdown.
extern disk_image* smpt_units[14];

int smpt_init();
void smpt_reset();
void smpt_shutdown();
void smpt_frame();
// Loads unit 0-13 from path (null: empties the unit). 0, img_open's status,
// -1 for a bad unit, -2 for an image not in ProDOS order.
int smpt_mount(int unit, const char* path);
// WDM $C7: the ProDOS block-driver call, parameters at $42-$47.
void smpt_prodos_call();
// WDM $C8: the SmartPort call, command and parameter list inline after the
// caller's JSR.
void smpt_dispatch();
