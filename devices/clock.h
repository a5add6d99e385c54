// Clock and battery RAM.
#pragma once
#include <cstdint>

int clk_init();
void clk_reset();
void clk_shutdown();
void clk_frame();

int clk_rd_data(int, int);
int clk_wr_data(int, int);
int clk_rd_control(int, int);
int clk_wr_control(int, int);
