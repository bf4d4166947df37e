// One text field that reads a typed value (a time, a date, a month) into the page's own form. The
// engine's own time and date inputs change what is typed (digits overwrite a capped hour; a calendar
// popup swallows the digits), so these fields take text and read it themselves.
//
// While the field has the focus it shows what is typed. A text typed to its end ("1300", not the "1",
// "13" and "130" on the way) hands its value on at once; one that reads as a value without being
// whole is handed on when the field is left or Return is pressed, so an action pressed right after
// typing takes it either way. Leaving the field shows the value as the workspace writes it. A text that cannot be read is never stored as something
// else: it stays in the field, marked and explained, and keeps the form from being sent.

import {
  useEffect,
  useId,
  useLayoutEffect,
  useRef,
  useState,
  type ChangeEvent,
  type MouseEvent,
  type ReactNode,
} from "react";

export interface TypedFieldProps {
  value: string;
  // Called with each value read from the text ("" when the text is emptied).
  onChange: (value: string) => void;
  // What the owner holds while the text cannot be read; without it, the last value read stands and
  // only the form's own check stops the form.
  onInvalid?: () => void;
  required?: boolean;
  "aria-label"?: string;
  className?: string;
}

export interface TypedFieldRules {
  parse: (text: string) => string | null;
  format: (value: string) => string;
  // Whether a readable text is typed to its end; without it, every readable text is.
  whole?: (text: string) => boolean;
  // Said when the text cannot be read, e.g. "Enter a time such as 09:30 or 930".
  unreadable: string;
  // A further rule on a value read (a date outside the allowed days): its message, or "".
  check?: (value: string) => string;
  placeholder?: string;
  // Shown beside the text box, e.g. a calendar to pick from; given what replaces the typed text with
  // a value picked there, also while the text box has the focus.
  beside?: (picked: (value: string) => void) => ReactNode;
}

export function TypedField({
  value,
  onChange,
  onInvalid,
  required = false,
  className,
  parse,
  format,
  whole,
  unreadable,
  check,
  placeholder,
  beside,
  ...aria
}: TypedFieldProps & TypedFieldRules) {
  const [draft, setDraft] = useState<string | null>(null);
  const [left, setLeft] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  const selectedOnFocus = useRef(false);
  const messageId = useId();

  // A value set from elsewhere (a shift type picked, "All day") replaces what was typed; one handed
  // on while typing does not, even when the owner keeps it in another form (a week's first day).
  useEffect(() => {
    if (document.activeElement !== input.current) setDraft(null);
  }, [value]);

  const text = draft ?? format(value);
  const read = draft === null ? value : draft.trim() === "" ? "" : parse(draft);
  const message = read === null ? unreadable : read !== "" && check ? check(read) : "";

  useLayoutEffect(() => {
    input.current?.setCustomValidity(message);
  }, [message]);

  const typed = (event: ChangeEvent<HTMLInputElement>) => {
    const next = event.target.value;
    setDraft(next);
    setLeft(false);
    const nextRead = next.trim() === "" ? "" : parse(next);
    if (nextRead === null) {
      onInvalid?.();
      return;
    }
    if (nextRead !== value && (nextRead === "" || !whole || whole(next))) onChange(nextRead);
  };

  // What was typed and held back as not yet whole.
  const handOn = () => {
    if (draft !== null && read !== null && read !== value) onChange(read);
  };

  // A text that was read is shown again as the workspace writes it; an unreadable or empty one stays.
  const leave = () => {
    selectedOnFocus.current = false;
    setLeft(true);
    handOn();
    if (draft !== null && read !== null && read !== "") setDraft(null);
  };

  // Coming into the field selects what it shows, so digits typed next replace it, as they did in the
  // engine's own fields; the mouse button let go after a click would otherwise drop the selection.
  const enter = () => {
    input.current?.select();
    selectedOnFocus.current = true;
  };
  const keepSelection = (event: MouseEvent) => {
    if (selectedOnFocus.current) event.preventDefault();
    selectedOnFocus.current = false;
  };

  const shownMessage = left && message !== "";
  return (
    <span className={className ? `typed-field ${className}` : "typed-field"}>
      <span className="typed-field-row">
        <input
          ref={input}
          type="text"
          inputMode="text"
          autoComplete="off"
          spellCheck={false}
          required={required}
          placeholder={placeholder}
          value={text}
          aria-invalid={shownMessage || undefined}
          aria-describedby={shownMessage ? messageId : undefined}
          onChange={typed}
          onFocus={enter}
          onMouseUp={keepSelection}
          onKeyDown={(event) => {
            selectedOnFocus.current = false;
            if (event.key === "Enter") handOn();
          }}
          onBlur={leave}
          {...aria}
        />
        {beside?.((picked) => {
          setDraft(null);
          setLeft(false);
          if (picked !== value) onChange(picked);
        })}
      </span>
      {shownMessage && (
        <small id={messageId} className="field-error" role="alert">
          {message}
        </small>
      )}
    </span>
  );
}
