// The password-health action plan.
import { call } from './endpoint';

/** GET /vault/password-health/ai-plan. The latest password-health action plan. */
export function getHealthPlan(token: string): Promise<unknown> {
  return call('GET', '/vault/password-health/ai-plan', { token });
}

/** POST /vault/password-health/ai-plan/generate. Asks the service for a new action plan. */
export function generateHealthPlan(token: string): Promise<unknown> {
  return call('POST', '/vault/password-health/ai-plan/generate', { token });
}
