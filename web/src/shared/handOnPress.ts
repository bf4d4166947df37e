// A press of a button while a field hands its typed value on. A field that hands on what was typed
// when it is left does so as the press takes the focus from it: between the press going down and the
// click, the value changes, the form is checked again, and the button can turn off (the shift is
// checked anew) or go away (the copy preview the button copied belongs to other weeks). A person who
// typed and pressed at once must not find the press gone without a word. So the button is never
// turned off for the pointer or the keyboard where the owner wants to hear of a press while it is
// off: it is only marked off for assistive technology, and such a press goes to `onPressedWhileOff`.
// And the owner can ask, while a value is handed on, whether a press of the button is under way.

import { useCallback, useEffect, useRef, type MouseEvent } from "react";

export interface HandOnPress {
  // True from the button's pointer press until the click that follows it has been handled.
  underWay: () => boolean;
  // What the button needs: its off state, the press tracking and the routing of a press while off.
  buttonProps: {
    disabled: boolean;
    "aria-disabled": true | undefined;
    className: string | undefined;
    onPointerDown: () => void;
    onClick: (event: MouseEvent<HTMLButtonElement>) => void;
  };
}

export function useHandOnPress({
  off,
  onPress,
  onPressedWhileOff,
  kept = false,
  className,
}: {
  off: boolean;
  onPress?: () => void;
  // Without it, a button that is off is disabled and a press does nothing.
  onPressedWhileOff?: () => void;
  // A press that waits for the form's check: drawn as held down until it is carried out or withdrawn.
  kept?: boolean;
  className?: string;
}): HandOnPress {
  const pressing = useRef(false);
  useEffect(() => {
    // After the click: a release lets the click that follows it be handled first.
    const released = () => {
      if (pressing.current) setTimeout(() => (pressing.current = false), 0);
    };
    document.addEventListener("pointerup", released, true);
    document.addEventListener("pointercancel", released, true);
    return () => {
      document.removeEventListener("pointerup", released, true);
      document.removeEventListener("pointercancel", released, true);
    };
  }, []);
  const underWay = useCallback(() => pressing.current, []);
  const classes = [className, kept ? "kept" : undefined].filter(Boolean).join(" ");
  return {
    underWay,
    buttonProps: {
      disabled: off && onPressedWhileOff === undefined,
      "aria-disabled": off || undefined,
      className: classes || undefined,
      onPointerDown: () => (pressing.current = true),
      onClick: (event) => {
        if (!off) {
          onPress?.();
          return;
        }
        event.preventDefault();
        onPressedWhileOff?.();
      },
    },
  };
}
