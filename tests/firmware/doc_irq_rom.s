; Waits in WAI for five oscillator interrupts, then quits: oscillator 0
; free-running over a square wave with its interrupt on, one at each pass
; of the table. The handler takes each from the DOC's interrupt register.
.p816
.smart -
.include "irq_count.inc"
.include "doc.inc"

.segment "CODE"
reset:
        irq_count_start
        doc_square_wave
        doc_write $00, $00      ; frequency $0100: 512 samples a pass
        doc_write $20, $01
        doc_write $40, $40
        doc_write $80, $00
        doc_write $c0, $00
        doc_write $a1, $01      ; oscillator 1 halted
        doc_write $a0, $08      ; oscillator 0 free-running, interrupt on
        irq_count_wait 5

irq:    pha
        stz GLU_CONTROL
        lda #$e0
        sta GLU_ADDR_LO
        lda GLU_DATA            ; takes the interrupt into the latch
        lda GLU_DATA
        inc COUNT
        pla
        rti

irq_count_vectors irq, reset
