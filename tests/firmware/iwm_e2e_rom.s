; The disk-reading routine (iwm_read.inc) in the whole machine: block 0 of
; SmartPort unit 1 names the track and sector (its first two bytes); the
; routine reads them from the 5.25-inch drive 1, and block 1 of the unit
; receives the 256 bytes followed by the checksum result. Then it quits.
.p816
.smart -

.include "iwm_read.inc"

BUFFER  = $0800

.segment "CODE"
reset:
        sei
        cld
        ldx #$ff
        txs
        lda #1                  ; ProDOS READ, drive 1, block 0 to BUFFER
        ldx #<BUFFER
        ldy #>BUFFER
        jsr block_call
        bcs quit
        lda BUFFER
        sta TRACK
        lda BUFFER+1
        sta SECTOR
        jsr read_sector
        lda RESULT
        sta OUT+256
        lda #2                  ; ProDOS WRITE, drive 1, block 1 from OUT
        ldx #<OUT
        ldy #>OUT
        jsr block_call
quit:   .byte $42, $ff          ; WDM $FF: quit
spin:   bra spin

; The ProDOS block call of slot 7: command A, buffer Y:X, drive 1; the block
; is the command less one (READ block 0, WRITE block 1).
block_call:
        sta $42
        stz $43
        stx $44
        sty $45
        dec a
        sta $46
        stz $47
        .byte $42, $c7          ; WDM $C7: the slot-7 ProDOS call
        rts

.segment "VECTORS"
        .res 28
        .word reset             ; $FFFC: emulation-mode RESET
        .word 0
