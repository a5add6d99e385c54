; Block moves across banks: 32 KB from bank $02 to bank $03, then back.
        .p816
        .segment "CODE"
start:  sei
        clc
        xce
        rep #$30
        .a16
        .i16
loop:   lda #$7FFF
        ldx #$0000
        ldy #$8000
        mvn #$02,#$03
        lda #$7FFF
        ldx #$8000
        ldy #$0000
        mvn #$03,#$02
        bra loop
