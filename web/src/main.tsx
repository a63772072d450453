import { createRoot } from "react-dom/client";
import { BackendApi, type Api } from "./api";
import { DemoApi, demoOptionsFrom } from "./demo";
import { AppRoot } from "./ui/AppRoot";
import "./styles.css";

const options = demoOptionsFrom(window.location.search);
const api: Api = options.demo ? new DemoApi(options) : new BackendApi();

createRoot(document.getElementById("root")!).render(<AppRoot api={api} />);
