// The security center: password health score, weak, reused and old logins, breach check and
// action plan.
export { SecurityPage } from './SecurityPage';
