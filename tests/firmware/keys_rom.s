; Waits for six keys at $C000 and checks each with its modifiers at $C025
; (Open Apple, caps lock, control and shift): "a", "B" with shift, "1",
; control C, Open Apple Q, Return. All six right: WDM $FF quits. Any other
; key or modifier stops the processor, so the test runs into its time bound.
.p816
.segment "CODE"
reset:
        sei
        ldx #0
next:   lda $C000
        bpl next
        sta $10
        lda $C025
        and #$87
        sta $11
        sta $C010
        lda $10
        cmp keys,x
        bne wrong
        lda $11
        cmp mods,x
        bne wrong
        inx
        cpx #6
        bne next
        .byte $42, $ff          ; WDM $FF: quit
wrong:  stp

keys:   .byte $E1, $C2, $B1, $83, $F1, $8D
mods:   .byte $00, $01, $00, $02, $80, $00

.segment "VECTORS"
        .res 28
        .word reset             ; $FFFC: emulation-mode RESET
        .word 0
