; Shadowed stores: hi-res pages of banks $00 and $01 and the super hi-res
; area of bank $01, with every shadow enabled.
        .p816
        .segment "CODE"
start:  sei
        clc
        xce
        sep #$20
        .a8
        lda #$00
        sta $C035
        rep #$30
        .a16
        .i16
loop:   ldx #0
inner:  sta $2000,x
        sta f:$012000,x
        sta f:$015000,x
        sta f:$018000,x
        sep #$20
        .a8
        sta $4000,x
        sta f:$014001,x
        rep #$20
        .a16
        inc a
        inx
        inx
        cpx #$2000
        bne inner
        bra loop
