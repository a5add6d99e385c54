; Slot-7 boot ROM: the reset enters the slot's boot code at $C700, as a
; machine with the slot as its start-up device does. The boot code's
; failure path enters the ROM at $E000, where the machine stops.
.p816
.segment "CODE"
.org $D000
reset:  jmp $C700

        .res $E000 - *
boot_failed:
        stp

.segment "VECTORS"
        .res 28
        .word reset             ; $FFFC: emulation-mode RESET
        .word 0
