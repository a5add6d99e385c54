; Shadowed stores: hi-res pages of banks $00 and $01 and the super hi-res
; area of bank $01, with every shadow enabled; a 16-bit fill, then an 8-bit
; one.
        .p816
        .segment "CODE"
start:  sei
        clc
        xce
        sep #$20
        .a8
        lda #$00
        sta $C035
loop:   rep #$30
        .a16
        .i16
        ldx #0
wide:   sta $2000,x
        sta f:$012000,x
        sta f:$015000,x
        sta f:$018000,x
        inc a
        inx
        inx
        cpx #$2000
        bne wide
        sep #$20
        .a8
        ldx #0
narrow: sta $4000,x
        sta f:$014001,x
        inc a
        inx
        cpx #$2000
        bne narrow
        bra loop
