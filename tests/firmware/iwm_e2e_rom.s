; The disk-reading routine (iwm_read.inc) in the whole machine: block 0 of
; SmartPort unit 1 names the track and sector (its first two bytes); the
; routine reads them from the 5.25-inch drive 1, and block 1 of the unit
; receives the 256 bytes followed by the checksum result. Then it quits.
; With "W" as the third byte of block 0, it writes instead: block 1 holds
; the FIELD_LENGTH nibbles that go after the sector's address field (sync,
; data mark, data, epilogue); they go there at the pace of the disk, block
; 2 then receives block 0 as the sign that they have, and the routine spins
; with the motor on, so that the changed track stays in the drive's cache.
.p816
.smart -

.include "iwm_read.inc"

BUFFER  = $0800
FIELD   = $2000                 ; page-aligned: no index crosses a page
FIELD_LENGTH = 355
BLOCK   = $1008                 ; the block of block_call

.segment "CODE"
reset:
        sei
        cld
        ldx #$ff
        txs
        stz BLOCK
        lda #1                  ; ProDOS READ, drive 1, block 0 to BUFFER
        ldx #<BUFFER
        ldy #>BUFFER
        jsr block_call
        bcs quit
        lda BUFFER
        sta TRACK
        lda BUFFER+1
        sta SECTOR
        lda BUFFER+2
        cmp #'W'
        beq write
        jsr read_sector
        lda RESULT
        sta OUT+256
        lda #1
        sta BLOCK
        lda #2                  ; ProDOS WRITE, drive 1, block 1 from OUT
        ldx #<OUT
        ldy #>OUT
        jsr block_call
quit:   .byte $42, $ff          ; WDM $FF: quit
spin:   bra spin

write:  lda #1
        sta BLOCK
        lda #1                  ; ProDOS READ, block 1 to FIELD
        ldx #<FIELD
        ldy #>FIELD
        jsr block_call
        bcs quit
        jsr find_sector
        jsr nibble              ; the address field's epilogue
        jsr nibble
        jsr nibble
        lda $c0ed               ; Q6 on
        ; A nibble every 32 cycles: each store with Q7 and Q6 on writes one.
        ldy #0
write1: lda FIELD,y             ; 4
        sta $c0ef               ; 4: Q7 on
        .repeat 8
        nop                     ; 2 each
        .endrepeat
        bit $00                 ; 3
        iny                     ; 2
        bne write1              ; 3
write2: lda FIELD+256,y
        sta $c0ef
        .repeat 7
        nop
        .endrepeat
        bit $00
        iny
        cpy #FIELD_LENGTH-256   ; 2
        bne write2
        lda $c0ee               ; Q7 off
        lda DATA                ; Q6 off; the motor keeps running
        lda #2
        sta BLOCK
        lda #2                  ; ProDOS WRITE, block 2 from BUFFER
        ldx #<BUFFER
        ldy #>BUFFER
        jsr block_call
        bra spin

; The ProDOS block call of slot 7: command A, buffer Y:X, drive 1, block
; BLOCK.
block_call:
        sta $42
        stz $43
        stx $44
        sty $45
        lda BLOCK
        sta $46
        stz $47
        .byte $42, $c7          ; WDM $C7: the slot-7 ProDOS call
        rts

.segment "VECTORS"
        .res 28
        .word reset             ; $FFFC: emulation-mode RESET
        .word 0
