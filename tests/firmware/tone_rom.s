; Two tones: a square wave in sound RAM, oscillator 0 on the left at
; frequency $0800 and volume $FF, oscillator 1 on the right at $0400 and
; volume $80, both free-running over the 256-byte table. Quits after 120
; VBL interrupts, about two seconds.
.p816
.smart -
.include "irq_count.inc"
.include "doc.inc"

.segment "CODE"
reset:
        irq_count_start
        doc_square_wave
        doc_write $00, $00      ; oscillator 0: frequency $0800
        doc_write $20, $08
        doc_write $40, $ff      ; volume
        doc_write $80, $00      ; table at page 0
        doc_write $c0, $00      ; 256 bytes, resolution 0
        doc_write $01, $00      ; oscillator 1: frequency $0400
        doc_write $21, $04
        doc_write $41, $80
        doc_write $81, $00
        doc_write $c1, $00
        doc_write $e1, $02      ; two oscillators
        doc_write $a0, $00      ; free-running, left
        doc_write $a1, $10      ; free-running, right
        vbl_count_quit 120, reset
