; Counts eight VBL interrupts while waiting in WAI, then asks the emulator
; to quit. Exercises reset, native mode, the VBL source, WAI and RTI.
.p816
.smart -
.include "irq_count.inc"

.segment "CODE"
reset:
        irq_count_start
        vbl_count_quit 8, reset
