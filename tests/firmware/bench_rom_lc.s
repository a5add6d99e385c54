; Code in the ROM banks and the language card: routines copied into both
; language-card banks and the common area, then called in turn with the
; card switched between bank 1, bank 2 and the ROM, and long calls into
; native 16-bit code in ROM banks $FE and $FF.
        .p816
        .segment "CODE"
        .include "benchrom.inc"
start:  sei
        cld
        ldx #$FF
        txs
        lda $C08B               ; twice: read and write RAM, bank 1
        lda $C08B
        ldx #sub2 - sub1 - 1
@copy1: lda sub1,x
        sta $D000,x
        dex
        bpl @copy1
        ldx #sub_end - common - 1
@copyc: lda common,x
        sta $E000,x
        dex
        bpl @copyc
        lda $C083               ; twice: read and write RAM, bank 2
        lda $C083
        ldx #common - sub2 - 1
@copy2: lda sub2,x
        sta $D000,x
        dex
        bpl @copy2
loop:   lda $C08B               ; bank 1
        jsr $D000
        jsr $E000
        lda $C083               ; bank 2
        jsr $D000
        jsr $E000
        lda $C082               ; ROM, no writes
        jsr ROM_LC_SUM
        clc                     ; the ROM's native code, as software calls it
        xce
        rep #$30
        jsl ROM_FF_MIX
        jsl ROM_FE_CRC
        sec
        xce
        inc $3C
        bra loop

; Copied to $D000 of bank 1, $D000 of bank 2 and $E000; they must not use
; absolute addresses of their own.
sub1:   ldx #7
@l:     lda $40,x
        adc #$11
        sta $40,x
        dex
        bpl @l
        rts
sub2:   ldx #7
@l:     lda $48,x
        eor #$A5
        sta $48,x
        dex
        bpl @l
        rts
common: lda $3C
        asl a
        adc $3D
        sta $3B
        rts
sub_end:
