; Interrupt-driven code: the VBL interrupt and scan-line interrupts on a few
; lines, taken through the ROM's vectors and handler with RTI, and WAI
; between them.
        .p816
        .segment "CODE"
        .include "benchrom.inc"
work    = $20
start:  sei
        cld
        ldx #$FF
        txs
        lda #0
        sta ROM_IRQ_COUNT
        sta ROM_IRQ_COUNT + 1
        ldy #4                  ; scan-line interrupts on lines 20, 60, ... 180
@scb:   ldx lines,y
        lda #$40
        sta f:$E19D00,x
        dey
        bpl @scb
        lda #$08                ; VBL interrupt on
        sta $C041
        lda #$02                ; scan-line interrupts on
        sta $C023
        cli
; About 31,600 cycles of work, then WAI until the next interrupt, which at
; the bench's fixed frame of 33,536 cycles is mostly the VBL one.
loop:   ldy #108
@outer: ldx #15
@work:  lda work,x
        clc
        adc #7
        sta work,x
        dex
        bpl @work
        dey
        bne @outer
        wai
        bra loop
lines:  .byte 20, 60, 100, 140, 180
