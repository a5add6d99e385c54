; Counts eight VBL interrupts while waiting in WAI, then asks the emulator
; to quit. Exercises reset, native mode, the VBL source, WAI and RTI.
.p816
.smart -

COUNT = $0010

.segment "CODE"
reset:
        sei
        clc
        xce                     ; native mode, 8-bit registers
        ldx #$ff
        txs
        stz COUNT
        lda #$08
        sta $c041               ; VBL interrupt on
        cli
wait:   wai
        lda COUNT
        cmp #8
        bcc wait
        .byte $42, $ff          ; WDM $FF: quit
spin:   bra spin

irq:    inc COUNT
        sta $c047               ; acknowledge VBL
        rti

.segment "VECTORS"
        .res 14                 ; $FFE0-$FFED
        .word irq               ; $FFEE: native IRQ
        .res 12                 ; $FFF0-$FFFB
        .word reset             ; $FFFC: emulation-mode RESET
        .word 0
