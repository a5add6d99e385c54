; Waits for six keys at $C000 and checks each with its modifiers at $C025
; (Open Apple, caps lock, control and shift): "a", "B" with shift, "1",
; control C, Open Apple Q, Return. Each key and its modifiers go into
; battery RAM (bytes 2n and 2n+1 for the n-th key) as they come, and the
; number of keys read into byte 12. All six right, or the first wrong one:
; WDM $FF quits, which saves the battery RAM for the test to read.
.p816
.segment "CODE"
reset:
        sei
        ldx #$FF
        txs
        ldy #0
next:   lda $C000
        bpl next
        sta $10
        lda $C025
        and #$87
        sta $11
        sta $C010
        tya
        asl
        tax
        lda $10
        jsr bram_write
        inx
        lda $11
        jsr bram_write
        lda $10
        cmp keys,y
        bne done
        lda $11
        cmp mods,y
        bne done
        iny
        cpy #6
        bne next
        bra count
done:   iny                     ; the wrong key counts too
count:  tya
        ldx #12
        jsr bram_write
        .byte $42, $ff          ; WDM $FF: quit

keys:   .byte $E1, $C2, $B1, $83, $F1, $8D
mods:   .byte $00, $01, $00, $02, $80, $00

.include "bram.inc"

.segment "VECTORS"
        .res 28
        .word reset             ; $FFFC: emulation-mode RESET
        .word 0
