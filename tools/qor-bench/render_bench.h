// qor-bench's renderer lines ("render-text40: <full redraws per second>"),
// outside the overall processor figure.
#pragma once
#include <string>

// Whether `name` is one of the renderer lines.
bool is_render_bench(const std::string& name);
// Prints the best of `repeat` runs of `redraws` full redraws for every
// renderer line, or for `only` when it is not empty; needs the memory map
// up. 1 when the video start-up fails.
int bench_renders(const std::string& only, int repeat, int redraws);
