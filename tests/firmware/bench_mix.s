; A mix: 16-bit and 8-bit loops, mode switches, a short block move and
; shadowed stores in one round.
        .p816
        .segment "CODE"
start:  sei
        clc
        xce
round:  rep #$30
        .a16
        .i16
        ldx #0
wide:   lda f:$020000,x
        adc $0C00,x
        sta f:$030000,x
        pha
        jsl far
        pla
        inx
        inx
        cpx #$80
        bne wide
        sep #$30
        .a8
        .i8
        ldx #0
narrow: lda $10,x
        eor #$33
        sta $10,x
        jsr near
        inx
        cpx #$40
        bne narrow
        rep #$30
        .a16
        .i16
        lda #$00FF
        ldx #$0000
        ldy #$0100
        mvn #$02,#$02
        phk
        plb
        ldx #0
shadow: sta $2000,x
        sta f:$012000,x
        inx
        inx
        cpx #$40
        bne shadow
        bra round
far:    lda 3,s
        rtl
        .a8
        .i8
near:   lda $20
        adc #1
        sta $20
        rts
