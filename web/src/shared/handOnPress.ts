// A press of a button while a field hands its typed value on. A field that hands on what was typed
// when it is left does so as the press takes the focus from it: between the press going down and the
// click, the value changes, the form is checked again, and the button can turn off (the shift is
// checked anew) or go away (the copy preview the button copied belongs to other weeks). A person who
// typed and pressed at once must not find the press gone without a word. So the button is never
// turned off for the pointer or the keyboard where the owner wants to hear of a press while it is
// off: it is only marked off for assistive technology, and such a press goes to `onPressedWhileOff`.
// And the owner can ask, while a value is handed on, whether a press of the button is under way.
//
// A button whose press waits for the form's check (`keeping`) is heard as a toggle meanwhile: not
// pressed, pressed while a press is kept, not pressed again once it is withdrawn; it is not off for
// assistive technology then, since a press does something. Its press is taken as the pointer goes
// down, when the button is off then or turns off before the release: the check's notes come and go
// and move what lies under the pointer, and a release that missed the button would lose the press
// without a word.

import { useCallback, useEffect, useLayoutEffect, useRef, type MouseEvent, type PointerEvent } from "react";

export interface HandOnPress {
  // True from the button's pointer press until the click that follows it has been handled.
  underWay: () => boolean;
  // What the button needs: its off state, the press tracking and the routing of a press while off.
  buttonProps: {
    disabled: boolean;
    "aria-disabled": true | undefined;
    "aria-pressed": boolean | undefined;
    className: string | undefined;
    onPointerDown: (event: PointerEvent<HTMLButtonElement>) => void;
    onClick: (event: MouseEvent<HTMLButtonElement>) => void;
  };
}

// "ready" while a press of the button would be kept until the form's check answers, "kept" while one is.
export type Keeping = "ready" | "kept";

export function useHandOnPress({
  off,
  onPress,
  onPressedWhileOff,
  keeping,
  className,
}: {
  off: boolean;
  onPress?: () => void;
  // Without it, a button that is off is disabled and a press does nothing.
  onPressedWhileOff?: () => void;
  // Whether a press while off waits for the form's check; a kept one is drawn as held down until
  // it is carried out or withdrawn.
  keeping?: Keeping;
  className?: string;
}): HandOnPress {
  const pressing = useRef(false);
  // The pointer press under way was taken as it went down: its click does nothing more.
  const takenOnDown = useRef(false);
  const takeOnDown = () => {
    takenOnDown.current = true;
    onPressedWhileOff?.();
  };
  const waits = off && keeping === "ready" && onPressedWhileOff !== undefined;
  // Turned off by the press itself, as it took the focus from a field that handed a value on.
  useLayoutEffect(() => {
    if (waits && pressing.current && !takenOnDown.current) takeOnDown();
  });
  useEffect(() => {
    // After the click: a release lets the click that follows it be handled first.
    const released = () => {
      if (!pressing.current) return;
      setTimeout(() => {
        pressing.current = false;
        takenOnDown.current = false;
      }, 0);
    };
    document.addEventListener("pointerup", released, true);
    document.addEventListener("pointercancel", released, true);
    return () => {
      document.removeEventListener("pointerup", released, true);
      document.removeEventListener("pointercancel", released, true);
    };
  }, []);
  const underWay = useCallback(() => pressing.current, []);
  // Drawn as off while a press waits; held down once one is kept.
  const drawn = keeping === "kept" ? "kept" : off && keeping === "ready" ? "off" : undefined;
  const classes = [className, drawn].filter(Boolean).join(" ");
  return {
    underWay,
    buttonProps: {
      disabled: off && onPressedWhileOff === undefined,
      "aria-disabled": (off && keeping === undefined) || undefined,
      "aria-pressed": keeping === undefined ? undefined : keeping === "kept",
      className: classes || undefined,
      onPointerDown: (event) => {
        pressing.current = true;
        takenOnDown.current = false;
        if (waits && event.button === 0) takeOnDown();
      },
      onClick: (event) => {
        if (takenOnDown.current) {
          takenOnDown.current = false;
          event.preventDefault();
          return;
        }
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
