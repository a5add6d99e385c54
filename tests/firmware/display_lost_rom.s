; Leaves unsaved work behind and waits for the display to go: battery RAM
; written (byte i holds i EOR $3C), then sector 9 of track 17 of the
; 5.25-inch drive 1 rewritten with 256 zero bytes, the motor left running so
; that only the quit writes the track back. Then the border turns yellow
; and the processor spins.
.p816
.smart -

.include "iwm_read.inc"

.segment "CODE"
reset:
        sei
        cld
        ldx #$ff
        txs

        ldx #0
bram:   txa
        eor #$3C
        jsr bram_write
        inx
        bne bram

        lda #17
        sta TRACK
        lda #9
        sta SECTOR
        jsr find_sector
        ; Write mode: Q6 on, then Q7 on with the first sync nibble.
        lda $c0ed
        lda #$ff
        sta $c0ef
        jsr pace
        ldy #4
sync:   lda #$ff
        jsr put
        dey
        bne sync
        lda #$d5
        jsr put
        lda #$aa
        jsr put
        lda #$ad
        jsr put
        ; Zero bytes are 342 zero values, each the same as the one before,
        ; and a zero checksum: 343 nibbles $96.
        ldy #0
zeros:  lda #$96
        jsr put
        iny
        bne zeros
        ldy #87
zeros2: lda #$96
        jsr put
        dey
        bne zeros2
        lda #$de
        jsr put
        lda #$aa
        jsr put
        lda #$eb
        jsr put
        lda #$ff
        jsr put
        lda $c0ee               ; Q7 off
        lda $c0ec               ; Q6 off

        lda #$0D                ; border yellow: done
        sta CLK_CTRL
spin:   bra spin

; One nibble to the disk and the rest of its 40 cycles, about ten bits.
put:    sta $c0ed
pace:   ldx #3
pace1:  dex
        bne pace1
        rts

.include "bram.inc"

.segment "VECTORS"
        .res 28
        .word reset             ; $FFFC: emulation-mode RESET
        .word 0
