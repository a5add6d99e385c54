; Battery RAM and clock round trip. Battery RAM: bytes 0-3 the seconds,
; byte 4 a run count, bytes 5-255 the pattern (address EOR $A5).
; Without the pattern (first run): reads the four clock bytes, byte 0 first,
; writes them, the count 1 and the pattern, and quits.
; With the pattern (a run over the saved file): checks every pattern byte,
; adds 1 to the count and quits; a wrong byte stops the processor.
.p816
.segment "CODE"
reset:
        sei
        ldx #$FF
        txs
        ldx #5
        jsr bram_read
        cmp #5 ^ $A5
        beq verify

        ldy #0
clock:  tya                     ; command $81, $85, $89, $8D: read byte Y
        asl
        asl
        ora #$81
        jsr clk_step
        lda #$A0
        sta CLK_CTRL            ; the data step reads
        lda CLK_DATA
        sta $20,y
        iny
        cpy #4
        bne clock
        ldx #0
seconds:
        lda $20,x
        jsr bram_write
        inx
        cpx #4
        bne seconds
        lda #1
        jsr bram_write          ; X = 4: the count
        ldx #5
pattern:
        txa
        eor #$A5
        jsr bram_write
        inx
        bne pattern
        .byte $42, $ff          ; WDM $FF: quit

verify: ldx #5
check:  jsr bram_read
        sta $10
        txa
        eor #$A5
        cmp $10
        bne wrong
        inx
        bne check
        ldx #4
        jsr bram_read
        inc a
        jsr bram_write
        .byte $42, $ff          ; WDM $FF: quit
wrong:  stp

.include "bram.inc"

.segment "VECTORS"
        .res 28
        .word reset             ; $FFFC: emulation-mode RESET
        .word 0
