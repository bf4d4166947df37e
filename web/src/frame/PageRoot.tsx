import { AppFrame } from "./AppFrame";

export function PageRoot() {
  return <AppFrame />;
}
