; A 5.25-inch disk-reading routine of our own: motor on, drive 1, seek by
; stepping the phases, find the address field of track TRACK sector SECTOR,
; read its data field at the pace of the disk, decode the 6-and-2 values
; with our own tables and check the checksum. The caller puts TRACK and
; SECTOR in RAM before the reset; the routine leaves the 256 bytes at OUT,
; 0 (good) or 1 (bad checksum) at RESULT, and $A5 at DONE.
.p816
.smart -

TRACK   = $1000
SECTOR  = $1001
RESULT  = $1002
DONE    = $1003
LAST    = $1004
TMP     = $1005
HALF    = $1006                 ; head position in half tracks
COUNT   = $1007
TABLE   = $1100                 ; disk nibble -> 6-bit value
AUX     = $1200                 ; 86 auxiliary values
MAIN    = $1300                 ; 256 main values
OUT     = $1400

DATA    = $c0ec                 ; Q6 off: the data register
.segment "CODE"
reset:
        sei
        cld
        ldx #$ff
        txs
        stz DONE
        ; Our decode table: every disk nibble to its 6-bit value.
        ldx #63
mktab:  ldy nibbles,x
        txa
        sta TABLE,y
        dex
        bpl mktab

        stz $c031               ; the 5.25-inch drives
        lda $c0ea               ; drive 1
        lda $c0e9               ; motor on
        lda $c0ee               ; Q7 off
        lda DATA                ; Q6 off

        ; Seek: one phase after the other, two per track.
        stz HALF
        lda TRACK
        asl a
        sta TMP
seek:   lda HALF
        cmp TMP
        beq found_track
        inc HALF
        lda HALF
        and #3
        asl a
        tax
        lda $c0e1,x             ; phase on
        jsr settle
        lda $c0e0,x             ; phase off
        bra seek
found_track:

        ; The address field: $D5 $AA $96, volume, track, sector, checksum.
addr:   jsr nibble
addr1:  cmp #$d5
        bne addr
        jsr nibble
        cmp #$aa
        bne addr1
        jsr nibble
        cmp #$96
        bne addr1
        jsr four_four           ; volume
        sta LAST
        jsr four_four           ; track
        cmp TRACK
        bne addr
        eor LAST
        sta LAST
        jsr four_four           ; sector
        cmp SECTOR
        bne addr
        eor LAST
        sta LAST
        jsr four_four           ; checksum
        cmp LAST
        bne addr

        ; The data mark $D5 $AA $AD.
mark:   jsr nibble
mark1:  cmp #$d5
        bne mark
        jsr nibble
        cmp #$aa
        bne mark1
        jsr nibble
        cmp #$ad
        bne mark1

        ; 342 values, each XORed with the one before, read without a call
        ; so that none is missed.
        stz LAST
        ldy #0
rdaux:  lda DATA
        bpl rdaux
        tax
        lda TABLE,x
        eor LAST
        sta LAST
        sta AUX,y
        iny
        cpy #86
        bne rdaux
        ldy #0
rdmain: lda DATA
        bpl rdmain
        tax
        lda TABLE,x
        eor LAST
        sta LAST
        sta MAIN,y
        iny
        bne rdmain
rdsum:  lda DATA
        bpl rdsum
        tax
        lda TABLE,x
        cmp LAST
        beq good
        lda #1
        sta RESULT
        bra rebuild
good:   stz RESULT

        ; Byte i = main i << 2 with the two bits of auxiliary value i mod 86,
        ; taken from bits 0-1, 2-3 or 4-5 for i / 86 = 0, 1, 2, bit 0 of the
        ; byte from the pair's higher bit.
rebuild:
        ldy #0                  ; i
        ldx #0                  ; i mod 86
        stz COUNT               ; i / 86
bytes:  lda AUX,x
        phx
        ldx COUNT
        beq pair
shift:  lsr a
        lsr a
        dex
        bne shift
pair:   and #3
        tax
        lda swap,x
        sta TMP
        lda MAIN,y
        asl a
        asl a
        ora TMP
        sta OUT,y
        plx
        inx
        cpx #86
        bne next
        ldx #0
        inc COUNT
next:   iny
        bne bytes

        lda #$a5
        sta DONE
spin:   bra spin

; The next whole nibble: bit 7 set.
nibble: lda DATA
        bpl nibble
        rts

; A 4-and-4 byte: (first << 1 | 1) & second.
four_four:
        jsr nibble
        sec
        rol a
        sta TMP
        jsr nibble
        and TMP
        rts

; The head's settling time after a phase change.
settle: ldy #0
wait:   dey
        bne wait
        rts

.segment "RODATA"
nibbles:
        .byte $96,$97,$9A,$9B,$9D,$9E,$9F,$A6,$A7,$AB,$AC,$AD,$AE,$AF,$B2,$B3
        .byte $B4,$B5,$B6,$B7,$B9,$BA,$BB,$BC,$BD,$BE,$BF,$CB,$CD,$CE,$CF,$D3
        .byte $D6,$D7,$D9,$DA,$DB,$DC,$DD,$DE,$DF,$E5,$E6,$E7,$E9,$EA,$EB,$EC
        .byte $ED,$EE,$EF,$F2,$F3,$F4,$F5,$F6,$F7,$F9,$FA,$FB,$FC,$FD,$FE,$FF
swap:   .byte 0, 2, 1, 3

.segment "VECTORS"
        .res 28
        .word reset             ; $FFFC: emulation-mode RESET
        .word 0
