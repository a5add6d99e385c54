// On the machine library's include path only: the emulated machine reaches
// the screen, sound and input through the seam headers in host/.
#error "machine code (core/, cpu/, devices/) must not include a host library"
