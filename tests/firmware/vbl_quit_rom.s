; Counts eight VBL interrupts while waiting in WAI, then asks the emulator
; to quit. Exercises reset, native mode, the VBL source, WAI and RTI.
.p816
.smart -
.include "irq_count.inc"

.segment "CODE"
reset:
        irq_count_start
        lda #$08
        sta $c041               ; VBL interrupt on
        irq_count_wait 8

irq:    inc COUNT
        sta $c047               ; acknowledge VBL
        rti

irq_count_vectors irq, reset
