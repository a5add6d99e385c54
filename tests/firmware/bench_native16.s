; Native 16-bit code: 16-bit loads and stores, long and stack-relative
; addressing, JSL/RTL, PHA/PLA.
        .p816
        .segment "CODE"
start:  sei
        clc
        xce
        rep #$30
        .a16
        .i16
        lda #$1234
loop:   ldx #0
inner:  lda $0C00,x
        adc #1
        sta $0C00,x
        lda f:$020000,x
        sta f:$030100,x
        pha
        lda 1,s
        eor #$5A5A
        sta 1,s
        pla
        jsl far
        tay
        lda $20
        sta $22
        inx
        inx
        cpx #$0200
        bne inner
        bra loop
far:    pha
        phx
        lda 3,s
        adc f:$040000,x
        sta f:$040002,x
        plx
        pla
        rtl
