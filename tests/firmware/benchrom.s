; The ROM of qor-bench: routines that the rom-lc workload runs in the ROM
; banks and, through the language card's ROM view, in bank $00, and the
; interrupt handler of the irq workload. qor-bench sets the reset vector to
; each workload's start.
        .p816
        .include "benchrom.inc"

        .segment "FECODE"
        .a8
        .i8
; $FE:1000: an 8-bit checksum over 64 bytes of zero page, by JSL.
fe_crc: ldx #$3F
        lda #$FF
@loop:  eor $40,x
        asl a
        adc #$1D
        dex
        bpl @loop
        sta $3E
        rtl

        .segment "CODE"
        .a8
        .i8
        jmp lc_sum              ; $D000
        jmp ff_mix              ; $D003, by JSL into bank $FF

; Summing a table in the ROM itself, by JSR from bank $00.
lc_sum: ldy #$0F
        lda #0
        clc
@loop:  adc table,y
        dey
        bpl @loop
        sta $3D
        rts
table:  .byte 3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3

; A little of everything in bank $FF.
ff_mix: ldx #7
@loop:  lda f:$FF0000 + table,x
        eor $30,x
        sta $30,x
        ror $38
        dex
        bpl @loop
        rtl

; The interrupt handler (emulation mode): counts the interrupt, then clears
; the VBL flag or the scan-line flag, whichever is pending.
irq:    pha
        inc ROM_IRQ_COUNT
        bne @flags
        inc ROM_IRQ_COUNT + 1
@flags: lda $C046               ; bit 3: VBL pending
        and #$08
        beq @line
        sta $C047               ; clears VBL and quarter-second
@line:  lda $C023               ; bit 5: scan line pending
        and #$20
        beq @done
        lda #$40                ; clears the scan-line flag only
        sta $C032
@done:  pla
        rti

        .segment "VECTORS"
        .word 0, 0, 0, 0, 0, 0, 0, irq   ; native: $FFEE IRQ
        .word 0, 0, 0, 0, 0, 0
        .word $1000             ; $FFFC: RESET, set by qor-bench per workload
        .word irq               ; $FFFE: IRQ/BRK
