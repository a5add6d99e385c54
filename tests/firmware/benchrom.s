; The ROM of qor-bench: routines that the rom-lc workload runs in the ROM
; banks and, through the language card's ROM view, in bank $00, and the
; interrupt handler of the irq workload. qor-bench sets the reset vector to
; each workload's start.
        .p816
        .include "benchrom.inc"

        .segment "FECODE"
        .a16
        .i16
; $FE:1000: native 16-bit code, as the ROM's tools are, by JSL: a checksum
; over 64 bytes of bank $02 through a long pointer and a long index.
fe_crc: phd
        pea $0300
        pld
        lda #$0000
        sta $F0
        lda #$0002
        sta $F2                 ; [$F0] = $02:0000
        ldy #$003E
        ldx #$0040
        lda #$FFFF
@loop:  eor [$F0],y
        asl a
        adc f:$020000,x
        dey
        dey
        bpl @loop
        sta f:$02003E
        pld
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

; Native 16-bit code in bank $FF, by JSL: the table mixed into a buffer
; of bank $02 and a subroutine call per word.
        .a16
        .i16
ff_mix: ldx #14
@loop:  lda f:$FF0000 + table,x
        jsr @mix
        sta f:$020100,x
        dex
        dex
        bpl @loop
        rtl
@mix:   eor f:$020100,x
        ror a
        adc #$1234
        rts
        .a8
        .i8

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
