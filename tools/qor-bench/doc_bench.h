// qor-bench's DOC line ("doc32: <factor>x real time"), outside the overall
// processor figure.
#pragma once

// Prints the best of `repeat` runs; 1 when a run goes wrong.
int bench_doc32(int repeat);
