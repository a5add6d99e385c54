; disk525: the 5.25-inch data register polled without pause, as disk
; routines do: motor on, drive 1, then nibble after nibble for ever.
        .p816
        .segment "CODE"
start:  sei
        stz $c031               ; the 5.25-inch drives
        lda $c0ea               ; drive 1
        lda $c0e9               ; motor on
        lda $c0ee               ; Q7 off
poll:   lda $c0ec               ; Q6 off: the data register
        bpl poll
        cmp #$d5
        bne poll
        inc $10
        bra poll
