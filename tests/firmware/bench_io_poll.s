; Polling as 8-bit software waits for input: the keyboard ($C000, strobed
; at $C010) and the vertical blank ($C019), counting frames and idle turns.
        .p02
        .segment "CODE"
frames  = $10
turns   = $12
invbl   = $14
keys    = $15
start:  sei
        cld
        ldx #$FF
        txs
        lda #0
        sta invbl
poll:   lda $C000
        bpl nokey
        sta $C010
        inc keys
nokey:  lda $C019
        bpl outvbl
        ldx invbl
        bne idle
        inc invbl
        inc frames
        bne idle
        inc frames+1
        jmp idle
outvbl: lda #0
        sta invbl
idle:   inc turns
        bne poll
        inc turns+1
        sta $C010
        jmp poll
