; A tone from the first instructions after reset whose samples do not repeat
; within the run, so that a capture shows any sample lost or played twice.
; The table is 256 bytes of a maximal 8-bit shift register (never 0), from
; $E1; oscillator 0 reads it on the left at frequency $0277 and volume $FF,
; oscillator 1 on the right at $0133 and volume $C0. Odd frequencies over a
; 256-byte table at resolution 0 repeat their indexes only after 2^17
; samples. Each oscillator starts from index 0 with one control write, the
; first sound of its channel. Quits after 90 VBL interrupts, about 1.5 s.
.p816
.smart -
.include "irq_count.inc"
.include "doc.inc"

SEED = $e1

.segment "CODE"
reset:
        irq_count_start
        doc_write $a0, $01      ; both halted while they are set up
        doc_write $a1, $11
        lda #$60
        sta GLU_CONTROL         ; sound RAM, auto-increment
        stz GLU_ADDR_LO
        stz GLU_ADDR_HI
        ldx #0
        lda #SEED
table:  sta GLU_DATA
        lsr a
        bcc :+
        eor #$b8
:       inx
        bne table
        stz GLU_CONTROL
        doc_write $00, $77      ; oscillator 0: frequency $0277
        doc_write $20, $02
        doc_write $40, $ff
        doc_write $80, $00      ; table at page 0
        doc_write $c0, $00      ; 256 bytes, resolution 0
        doc_write $01, $33      ; oscillator 1: frequency $0133
        doc_write $21, $01
        doc_write $41, $c0
        doc_write $81, $00
        doc_write $c1, $00
        doc_write $a0, $00      ; free-running, left
        doc_write $a1, $10      ; free-running, right
        vbl_count_quit 90, reset
