// The page's current error, as the frame shows it in its banner, handed to the dialogs. Each error
// set is a new object, also when its text is the same as before: a dialog tells an error that came
// while it was open from the one it was opened over.

import { createContext } from "react";

export interface PageError {
  text: string;
}

export const NO_PAGE_ERROR: PageError = { text: "" };

export const PageErrorContext = createContext<PageError>(NO_PAGE_ERROR);
