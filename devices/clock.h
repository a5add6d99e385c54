// Clock and battery RAM: the real-time clock's serial protocol through
// $C033 (data) and $C034 (control, with the border colour in the low nibble),
// the seconds counter from the host's clock, and the 256 bytes of battery RAM
// kept in the data directory's "QOR0n.RAM".
#pragma once
#include <cstdint>
#include <ctime>

// State, all written by this module's handlers, clk_init and clk_reset.
extern uint8_t clk_bram[256];  // also read by clk_init from the file
extern uint8_t clk_data;       // $C033
// Bits 7-4 of $C034 as last written, bit 7 cleared after every step; the
// low nibble is the video module's border colour.
extern uint8_t clk_control;
// Bits 3-0 the phase (CLK_PHASE_*), CLK_STATE_BRAM the transfer concerns
// battery RAM (else the clock), CLK_STATE_READ it reads (else it writes).
extern int clk_state;
extern int clk_addr;  // battery-RAM address 0-255, or clock byte 0-3
// Seconds since 1 January 1904 on the local wall clock, low 32 bits, as the
// read of clock byte 0 last sampled it.
extern uint32_t clk_seconds;

enum : int {
    CLK_PHASE_COMMAND = 0,
    CLK_PHASE_ADDRESS = 1,  // a battery-RAM command waits for address bits 4-0
    CLK_PHASE_DATA = 2,
    CLK_PHASE_MASK = 0x0F,
    CLK_STATE_BRAM = 0x40,
    CLK_STATE_READ = 0x80,
};

// The host's clock, seconds since 1970 (the C library's time unless a test
// puts its own here).
extern std::time_t (*clk_host_time)();
// The machine's seconds for a host time t: t on the local wall clock at that
// moment (the host's UTC offset added), counted from 1904, low 32 bits.
uint32_t clk_seconds_at(std::time_t t);

int clk_init();  // always 0: a battery RAM that fails to load starts the machine all the same
void clk_reset();
void clk_shutdown();
void clk_frame();

int clk_rd_data(int, int);
int clk_wr_data(int, int);
int clk_rd_control(int, int);
int clk_wr_control(int, int);
