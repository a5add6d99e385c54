; Emulation-mode 8-bit code: loads, stores, ALU, branches and JSR/RTS on
; zero-page and absolute data (kept off the shadowed display pages).
        .p02
        .segment "CODE"
data    = $0C00
start:  sei
        cld
        ldx #$FF
        txs
loop:   ldx #0
inner:  lda $10,x
        clc
        adc #3
        sta $10,x
        eor data,x
        sta data,x
        and #$7F
        ora $08
        cmp #$40
        bcc low
        inc $09
        bne next
low:    dec $0A
next:   jsr sub
        lda ($0B),y
        sta data+$80,y
        inx
        cpx #32
        bne inner
        lda data+$40
        sbc data+$41
        sta data+$42
        bit $09
        bmi loop
        ror $0D
        jmp loop
sub:    ldy $0E
        iny
        sty $0E
        asl $0F
        rol a
        lsr a
        tay
        rts
