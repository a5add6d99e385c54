; Counts its resets in RAM at $0302 (under the mark $A5 $5A at $0300, which
; a first start does not find) and spins; at the second reset it quits
; through WDM $FF.
.p816
.segment "CODE"
reset:
        sei
        lda $0300
        cmp #$A5
        bne first
        lda $0301
        cmp #$5A
        bne first
        inc $0302
        lda $0302
        cmp #2
        bcc spin
        .byte $42, $ff          ; WDM $FF: quit
first:  lda #$A5
        sta $0300
        lda #$5A
        sta $0301
        lda #1
        sta $0302
spin:   bra spin

.segment "VECTORS"
        .res 28
        .word reset             ; $FFFC: emulation-mode RESET
        .word 0
